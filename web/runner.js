// The page's side of the worker that runs the tools. The module is
// compiled once and handed to each worker, so a stopped worker is replaced
// at once without fetching the module again. Each load carries a token and
// only the latest load's messages are passed on: a result that comes late
// for an earlier load is dropped.
// The messages after which a worker is free again.
const ENDS_A_LOAD = new Set(["finished", "refused", "failed"]);

export class ToolRunner {
  // listener.ready(message), .progress(message), .result(message), .disks(message),
  // .files(message), .finished(message), .refused(message),
  // .failed(message): the messages of the latest load.
  constructor(listener) {
    this.listener = listener;
    this.latest = 0;
    this.busy = false;
    this.module = null;
    this.worker = null;
    this.everReady = false;
    this.wasm = compileModule().then(
      (module) => {
        this.module = module;
        this.spawn();
      },
      (error) => listener.failed({ token: 0, text: `the tools could not be loaded: ${error.message}` })
    );
  }

  spawn() {
    this.worker = new Worker("worker.js", { type: "module" });
    this.worker.onmessage = ({ data }) => this.hear(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.hear({ type: "failed", token: this.latest, text: event.message || "the worker stopped" });
    };
    this.worker.postMessage({ type: "start", wasm: this.module });
  }

  hear(message) {
    if (message.type === "ready") {
      this.everReady = true;
      this.listener.ready(message);
      return;
    }
    if (message.token !== this.latest) {
      return;
    }
    if (ENDS_A_LOAD.has(message.type)) {
      this.busy = false;
    }
    if (message.type === "failed" && this.everReady) {
      // A worker whose module failed is not trusted with another image;
      // one that never started is not started again and again.
      this.replace();
    }
    this.listener[message.type](message);
  }

  // Ends the worker, whatever it is doing, and starts a fresh one.
  replace() {
    if (this.worker) {
      this.worker.terminate();
      this.worker = null;
    }
    this.busy = false;
    if (this.module) {
      this.spawn();
    }
  }

  // Runs the tools on the files; a load still running is ended first, as
  // its result would not be shown. Returns the load's token.
  async run(files, diskNo) {
    const token = ++this.latest;
    await this.wasm;
    if (token !== this.latest || !this.worker) {
      return token;
    }
    if (this.busy) {
      this.replace();
    }
    this.busy = true;
    this.worker.postMessage({ type: "load", token, files, diskNo });
    return token;
  }

  // Stops the latest load: nothing it would have said is shown.
  stop() {
    ++this.latest;
    this.replace();
  }
}

async function compileModule() {
  const response = fetch("kalmido.wasm");
  try {
    return await WebAssembly.compileStreaming(response);
  } catch {
    // A server that does not say application/wasm: compile from the bytes.
    return WebAssembly.compile(await (await fetch("kalmido.wasm")).arrayBuffer());
  }
}
