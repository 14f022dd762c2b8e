/*
 * Diverts the library context's error reports into a list that tests compare with what they
 * expect. The handler is a static function that gets no object, so a file-wide pointer tells it
 * which recorder is active. Each recorder saves the previous pointer and context settings, so
 * nested recorders must be destroyed in reverse order of construction.
 */
#include "support/error_recorder.h"

#include <sstream>

namespace velkor::test {

namespace {
ErrorRecorder* g_active = nullptr;
}

ErrorRecorder::ErrorRecorder() {
    LibContext* ctx = getContext();
    savedHandler_ = ctx->errorHandler;
    savedMode_ = ctx->errorMode;
    savedStatus_ = ctx->status;
    // Null for the outermost recorder; a nested one keeps the outer recorder here, and that one
    // receives no reports until the inner is destroyed.
    savedActive_ = g_active;
    g_active = this;
    ctx->errorHandler = &ErrorRecorder::record;
    ctx->errorMode = 1;
    ctx->status = 0;
}

ErrorRecorder::~ErrorRecorder() {
    LibContext* ctx = getContext();
    ctx->errorHandler = savedHandler_;
    ctx->errorMode = savedMode_;
    ctx->status = savedStatus_;
    g_active = savedActive_;
}

void ErrorRecorder::clear() {
    reports_.clear();
    getContext()->status = 0;
}

StatusCode ErrorRecorder::record(StatusCode status, const char* name, const char* context, const char* module,
                                 int32_t line) {
    // Null arguments are stored as empty strings, since a std::string can't be built from a null
    // pointer; the contextNull flag keeps a null context distinct from "".
    if (g_active) {
        g_active->reports_.push_back(Report{status, name ? name : "", context ? context : "", context == nullptr,
                                            module ? module : "", line});
    }
    return status;
}

namespace {
std::string quoted(const char* text) {
    if (!text) return "null";
    std::ostringstream out;
    out << '"' << text << '"';
    return out.str();
}
}  // namespace

::testing::AssertionResult reportIs(const ErrorRecorder& rec, size_t index, StatusCode status,
                                    const char* name, const char* context, const char* module) {
    if (index >= rec.reports().size())
        return ::testing::AssertionFailure() << "only " << rec.reports().size() << " report(s), wanted #" << index;
    const Report& r = rec.reports()[index];
    // A null expected context matches only a null one, so expecting "" fails against a report
    // whose context was null.
    bool contextOk = context ? (!r.contextNull && r.context == context) : r.contextNull;
    // The line number only has to be positive, so tests survive edits to the reporting source.
    if (r.status == status && r.name == name && contextOk && r.module == module && r.line > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "report #" << index << " is (" << r.status << ", " << quoted(r.name.c_str()) << ", "
           << (r.contextNull ? "null" : quoted(r.context.c_str())) << ", " << quoted(r.module.c_str()) << ", "
           << r.line << "), wanted (" << status << ", " << quoted(name) << ", " << quoted(context) << ", "
           << quoted(module) << ")";
}

::testing::AssertionResult onlyReportIs(const ErrorRecorder& rec, StatusCode status, const char* name,
                                        const char* context, const char* module) {
    // Checking the count first makes both zero and two reports fail, even if the first would
    // match.
    if (rec.reports().size() != 1)
        return ::testing::AssertionFailure() << rec.reports().size() << " reports, wanted exactly one";
    return reportIs(rec, 0, status, name, context, module);
}

}  // namespace velkor::test
