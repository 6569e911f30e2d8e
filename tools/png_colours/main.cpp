// Prints how many distinct colours a PNG picture holds, so that scripts can
// tell a real picture from a blank one; with --box, where the picture
// differs from its top-left pixel instead.
//   png_colours FILE
//   png_colours --box FILE   prints LEFT TOP RIGHT BOTTOM (inclusive), or
//                            "none" when every pixel is the same
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

int main(int argc, char** argv) {
  const bool box = argc == 3 && std::strcmp(argv[1], "--box") == 0;
  if (argc != 2 && !box) {
    std::fprintf(stderr, "usage: png_colours [--box] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "png_colours: %s: %s\n", path, image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_colours: %s: %s\n", path, image.message);
    return 1;
  }
  auto colour = [&](size_t i) { return unsigned(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]); };
  if (box) {
    const unsigned w = image.width, h = image.height;
    const unsigned background = pixels.empty() ? 0 : colour(0);
    unsigned left = w, top = h, right = 0, bottom = 0;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        if (colour((size_t(y) * w + x) * 3) != background) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (left > right) std::printf("none\n");
    else std::printf("%u %u %u %u\n", left, top, right, bottom);
    return 0;
  }
  std::set<unsigned> colours;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3) colours.insert(colour(i));
  std::printf("%zu\n", colours.size());
  return 0;
}
