// Writes the cartridge header checksum: the 16-bit sum of the big-endian words
// from offset 0x200 to the end of the image, stored at 0x18E.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_checksum IN OUT\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  std::vector<unsigned char> rom;
  int c;
  while ((c = std::fgetc(in)) != EOF) rom.push_back(static_cast<unsigned char>(c));
  std::fclose(in);
  if (rom.size() < 0x200) return 1;
  unsigned sum = 0;
  for (size_t i = 0x200; i + 1 < rom.size(); i += 2) sum += (rom[i] << 8) | rom[i + 1];
  rom[0x18E] = static_cast<unsigned char>(sum >> 8);
  rom[0x18F] = static_cast<unsigned char>(sum);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  bool ok = std::fwrite(rom.data(), 1, rom.size(), out) == rom.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
