// Only the memory wrappers call the C allocator: anything else in the
// library would allocate where no failure can be injected or reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kAllocators = {
    "malloc", "calloc", "realloc", "free", "strdup", "strndup", "posix_memalign", "aligned_alloc",
};

/* Allocation functions the object file calls: the C ones and every
 * operator new or delete (mangled _Znw, _Zna, _Zdl, _Zda). */
std::vector<std::string> allocatorCalls(const std::string &object)
{
    std::vector<std::string> found;
    FILE *nm = popen(("nm -u '" + object + "'").c_str(), "r");
    if (nm == nullptr)
        return {"(nm did not run)"};
    char line[512];
    while (fgets(line, sizeof line, nm) != nullptr) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        const std::string base = name.substr(0, name.find('@'));
        const std::string prefix = base.substr(0, 4);
        if (kAllocators.count(base) || prefix == "_Znw" || prefix == "_Zna" || prefix == "_Zdl" ||
            prefix == "_Zda")
            found.push_back(base);
    }
    pclose(nm);
    return found;
}

TEST(AllocationWrappers, AreTheOnlyCallersOfTheAllocator)
{
    size_t objects = 0;
    std::stringstream dirs(RK_OBJECT_DIRS);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string path = entry.path().string();
            if (entry.path().extension() != ".o")
                continue;
            objects++;
            const bool wrappers = entry.path().filename() == "memory.cpp.o";
            for (const std::string &call : allocatorCalls(path))
                EXPECT_TRUE(wrappers && call != "calloc") << path << " calls " << call;
        }
    }
    EXPECT_GT(objects, 50u);
}

}  // namespace
