/*
 * Runs a Python script on a JSON report once the report has passed its schema check. Faults come
 * back as a failed run, so callers have one kind of result to look at.
 */
#include "tests/support/reportschema.h"

namespace d88test {

const char* const kInfoSchema = KALMIDO_SOURCE_DIR "/schema/kalmido-info.schema.json";
const char* const kMergeSchema = KALMIDO_SOURCE_DIR "/schema/kalmido-merge.schema.json";

namespace {

const char* const kCheckScript = KALMIDO_SOURCE_DIR "/tests/checkreport.py";

}  // namespace

std::string SchemaFaults(const std::string& python, const char* schema, const std::string& json) {
  const ProcessResult check = RunProcess(python, {python, kCheckScript, schema, json}, ".");
  // Any output counts as a fault, even with exit status 0.
  if (check.status == 0 && check.out.empty() && check.err.empty()) {
    return "";
  }
  return json + " against " + schema + ":\n" + check.out + check.err;
}

ProcessResult ReadReport(const std::string& python, const char* schema, const std::string& script,
                         const std::string& json, const std::vector<std::string>& args,
                         const std::filesystem::path& dir) {
  const std::string faults = SchemaFaults(python, schema, json);
  if (!faults.empty()) {
    return ProcessResult{1, 0, "", faults};
  }
  // After -c, Python hands json to the script as sys.argv[1]. The check ran in the current
  // directory and this runs in dir, so json should be an absolute path.
  std::vector<std::string> argv = {python, "-c", script, json};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(python, argv, dir);
}

}  // namespace d88test
