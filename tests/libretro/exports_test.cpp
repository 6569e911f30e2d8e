/*
 * Checks the built library from outside, once by listing its dynamic symbols with nm and once by
 * loading it with dlopen.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The library must export the 25 entry points of the API and nothing else.
TEST(Exports, OnlyTheApiEntryPointsAreVisible) {
  std::string cmd = std::string("nm -D --defined-only ") + QUENDEL_CORE_PATH;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  int api = 0, other = 0;
  std::string others;
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    auto sp = s.rfind(' ');
    // A 64-bit nm line starts with 16 address digits and a space, so the type letter is at index
    // 17.
    std::string type = s.size() > 17 ? s.substr(17, 1) : "";
    std::string name = s.substr(sp + 1);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (type != "T" && type != "D" && type != "B" && type != "W" && type != "V" && type != "R") continue;
    if (name.rfind("retro_", 0) == 0) ++api;
    else {
      ++other;
      others += name + " ";
    }
  }
  pclose(p);
  EXPECT_EQ(api, 25);
  EXPECT_EQ(other, 0) << others;
}

TEST(Exports, LoadsWithDlopenAndReportsApiVersionOne) {
  // RTLD_NOW resolves undefined symbols during the load, so a missing function fails here and not
  // at its first call.
  void* core = dlopen(QUENDEL_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(core, nullptr) << dlerror();
  auto version = reinterpret_cast<unsigned (*)()>(dlsym(core, "retro_api_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1u);
  dlclose(core);
}
