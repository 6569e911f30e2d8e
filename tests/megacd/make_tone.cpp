// Writes raw signed 16-bit little-endian stereo for the Ogg Vorbis test tracks:
//   make_tone OUT RATE SILENT_SAMPLES TONE_SAMPLES PERIOD AMPLITUDE
// SILENT_SAMPLES of silence, then a square wave of PERIOD samples (left) and its
// inverse (right).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  long silent = std::atol(argv[3]), tone = std::atol(argv[4]), period = std::atol(argv[5]);
  int amplitude = std::atoi(argv[6]);
  for (long i = 0; i < silent + tone; ++i) {
    int v = i < silent ? 0 : ((i - silent) % period < period / 2 ? amplitude : -amplitude);
    unsigned char s[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(-v), static_cast<unsigned char>(-v >> 8)};
    std::fwrite(s, 1, 4, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
