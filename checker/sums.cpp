/*
 * Prints each line that ForEachSum makes, adding the line end.
 */
#include "checker/sums.h"

namespace kalmido {

void WriteSums(ReportWriter& out, const CheckFacts& facts) {
  ForEachSum(facts, [&](const char* line) { out.Print("%s\n", line); });
}

}  // namespace kalmido
