#include <dlfcn.h>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quendel_host CORE.so\n");
    return 2;
  }
  void* core = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!core) {
    std::fprintf(stderr, "cannot load core: %s\n", dlerror());
    return 1;
  }
  auto api_version = reinterpret_cast<unsigned (*)()>(dlsym(core, "retro_api_version"));
  std::printf("api %u\n", api_version ? api_version() : 0u);
  dlclose(core);
  return 0;
}
