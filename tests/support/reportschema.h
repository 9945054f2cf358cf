// The tools' --json documents held to their JSON Schemas (schema/ of the
// source tree), as Python's jsonschema reads them through
// tests/checkreport.py: every test that reads a document checks it first.
#pragma once

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace d88test {

extern const char* const kInfoSchema;
extern const char* const kMergeSchema;

// Where the document at json breaks schema, one line a fault, or why the
// check could not be made; empty where the document holds.
std::string SchemaFaults(const std::string& python, const char* schema, const std::string& json);

// What python running script prints of the document at json (its first
// argument, args after), once the document holds to schema; a document
// that breaks it gives a failed run whose standard error is its faults.
ProcessResult ReadReport(const std::string& python, const char* schema, const std::string& script,
                         const std::string& json, const std::vector<std::string>& args,
                         const std::filesystem::path& dir);

}  // namespace d88test
