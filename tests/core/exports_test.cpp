// The shared library exports exactly the 27 operations, under their names,
// with C linkage; and it loads, runs and unloads in a host process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "velkor_exports.h"

namespace {

// The export list, as the build made it from cmake/exports.txt.
#define VELKOR_NAME_STRING(name) #name,
const std::set<std::string> kOperations = {VELKOR_EXPORTS(VELKOR_NAME_STRING)};
#undef VELKOR_NAME_STRING

// Defined dynamic symbols of the library: (type letter, name).
std::vector<std::pair<char, std::string>> dynamicSymbols() {
    // The nm program and the library path come from macros set by the build.
    std::string cmd = std::string(VELKOR_NM) + " -D --defined-only " + VELKOR_SHARED_LIB_PATH;
    std::vector<std::pair<char, std::string>> out;
    FILE* p = popen(cmd.c_str(), "r");
    // An empty result stands for failure, and the caller asserts that the list is not empty.
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string addr, type, name;
        in >> addr >> type >> name;
        // With two columns, the extraction puts the type in addr and the name in type, so both are
        // moved one place along.
        if (name.empty()) {  // undefined-address lines have no address column
            name = type;
            type = addr;
        }
        // Cuts a symbol version off the name: foo@@V1 and foo@V1 both become foo.
        auto at = name.find('@');
        if (at != std::string::npos) name = name.substr(0, at);
        out.emplace_back(type.empty() ? '?' : type[0], name);
    }
    pclose(p);
    return out;
}

TEST(Exports, OnlyTheOperationsAreExportedAndAllOfThemAre) {
    auto symbols = dynamicSymbols();
    ASSERT_FALSE(symbols.empty()) << "could not read the dynamic symbols of " << VELKOR_SHARED_LIB_PATH;
    std::set<std::string> functions;
    for (auto& [type, name] : symbols) {
        if (type == 'A') continue;  // the version node
        EXPECT_TRUE(kOperations.count(name)) << "unexpected export " << type << " " << name;
        // Only function-like symbol types count, so a data object bearing an operation's name
        // would still be reported as missing.
        if (type == 'T' || type == 't' || type == 'W' || type == 'i') functions.insert(name);
    }
    for (const std::string& op : kOperations) EXPECT_TRUE(functions.count(op)) << "missing export " << op;
}

TEST(Exports, LoadCallUnload) {
    // RTLD_NOW resolves symbols at load, so an undefined function fails here rather than at its
    // first call. RTLD_LOCAL keeps the library's names out of the global scope.
    void* lib = dlopen(VELKOR_SHARED_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Mpy1 = void (*)(float, float*, int32_t);
    auto mpy1 = reinterpret_cast<Mpy1>(dlsym(lib, "tovsbMpy1"));
    ASSERT_NE(mpy1, nullptr);
    float v[3] = {1.0f, 2.0f, -3.0f};
    mpy1(-2.0f, v, 3);
    EXPECT_EQ(v[0], -2.0f);
    EXPECT_EQ(v[1], -4.0f);
    EXPECT_EQ(v[2], 6.0f);
    // Internal names are not reachable.
    EXPECT_EQ(dlsym(lib, "tovsbCopy"), nullptr);
    // The mangled form of velkor::reportError(int, const char*, const char*, const char*, int). It
    // must be kept in step with that signature, or the lookup would fail for the wrong reason.
    EXPECT_EQ(dlsym(lib, "_ZN6velkor11reportErrorEiPKcS1_S1_i"), nullptr);
    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
