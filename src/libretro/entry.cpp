// Placeholder host face: every entry point exists so the library links and loads.
#include <cstddef>
#include <cstdint>

#define QUENDEL_EXPORT extern "C" __attribute__((visibility("default")))

QUENDEL_EXPORT void retro_set_environment(bool (*)(unsigned, void*)) {}
QUENDEL_EXPORT void retro_set_video_refresh(void (*)(const void*, unsigned, unsigned, size_t)) {}
QUENDEL_EXPORT void retro_set_audio_sample(void (*)(int16_t, int16_t)) {}
QUENDEL_EXPORT void retro_set_audio_sample_batch(size_t (*)(const int16_t*, size_t)) {}
QUENDEL_EXPORT void retro_set_input_poll(void (*)()) {}
QUENDEL_EXPORT void retro_set_input_state(int16_t (*)(unsigned, unsigned, unsigned, unsigned)) {}
QUENDEL_EXPORT void retro_init() {}
QUENDEL_EXPORT void retro_deinit() {}
QUENDEL_EXPORT unsigned retro_api_version() { return 1; }
QUENDEL_EXPORT void retro_get_system_info(void*) {}
QUENDEL_EXPORT void retro_get_system_av_info(void*) {}
QUENDEL_EXPORT void retro_set_controller_port_device(unsigned, unsigned) {}
QUENDEL_EXPORT void retro_reset() {}
QUENDEL_EXPORT void retro_run() {}
QUENDEL_EXPORT size_t retro_serialize_size() { return 1036288; }
QUENDEL_EXPORT bool retro_serialize(void*, size_t) { return false; }
QUENDEL_EXPORT bool retro_unserialize(const void*, size_t) { return false; }
QUENDEL_EXPORT void retro_cheat_reset() {}
QUENDEL_EXPORT void retro_cheat_set(unsigned, bool, const char*) {}
QUENDEL_EXPORT bool retro_load_game(const void*) { return false; }
QUENDEL_EXPORT bool retro_load_game_special(unsigned, const void*, size_t) { return false; }
QUENDEL_EXPORT void retro_unload_game() {}
QUENDEL_EXPORT unsigned retro_get_region() { return 0; }
QUENDEL_EXPORT void* retro_get_memory_data(unsigned) { return nullptr; }
QUENDEL_EXPORT size_t retro_get_memory_size(unsigned) { return 0; }
