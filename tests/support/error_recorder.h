// A recording error handler installed for the lifetime of one object.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"

namespace velkor::test {

struct Report {
    StatusCode status;
    std::string name;
    std::string context;  // "" for a null context text
    bool contextNull;
    std::string module;
    int32_t line;
};

// Installs a handler that records every report and returns (errorMode 1),
// clears the stored status, and puts the previous handler, mode and status
// back on destruction.
class ErrorRecorder {
  public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    const std::vector<Report>& reports() const { return reports_; }
    bool empty() const { return reports_.empty(); }
    void clear();  // forget the reports and clear the stored status

  private:
    static StatusCode record(StatusCode status, const char* name, const char* context, const char* module,
                             int32_t line);
    std::vector<Report> reports_;
    ErrorHandler savedHandler_;
    int32_t savedMode_;
    StatusCode savedStatus_;
    ErrorRecorder* savedActive_;
};

// gtest helpers: the one report, or the i-th, matches.
::testing::AssertionResult reportIs(const ErrorRecorder& rec, size_t index, StatusCode status,
                                    const char* name, const char* context, const char* module);
::testing::AssertionResult onlyReportIs(const ErrorRecorder& rec, StatusCode status, const char* name,
                                        const char* context, const char* module);

}  // namespace velkor::test
