#pragma once
// PCM chip (a Ricoh RF5C164): eight channels of 8-bit sign-magnitude samples
// from 64 KB of wave RAM. Its record lives in mcd_unit; rf5c164 names it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct bbuf;

struct rf5c164_channel {
  uint32_t addr;   // wave address, 11 fraction bits
  uint32_t start;  // start register << 19
  uint16_t loop_addr;
  uint16_t step;  // per output sample, 11 fraction bits
  uint8_t env;
  uint8_t pan;  // low nibble left, high nibble right
  uint8_t reserved[2];
};

struct rf5c164_record {
  rf5c164_channel channels[8];
  int16_t pcm_last[2];  // levels last entered into the PCM buffers
  uint32_t bank;        // wave RAM window 0-15 (4 KB each)
  uint8_t enable;       // 0x80 sounding
  uint8_t on_mask;      // bit n: channel n plays
  uint8_t selected;
  uint8_t wave_ram[0x10000];
  uint32_t clock;  // sclk rendered up to in the current frame
};
static_assert(std::is_trivially_copyable_v<rf5c164_record>);

extern rf5c164_record& rf5c164;

// Save-state block: 16 bytes for each of the 8 channels, the two output levels,
// bank, enable, on mask and selected channel, then the wave RAM.
inline constexpr size_t RF5C164_SNAPSHOT_SIZE = 8 * 16 + 2 * 2 + 4 + sizeof(rf5c164_record::wave_ram);

void rf5c164_clear();
void rf5c164_store(uint8_t value, uint32_t index);  // index 0-0x1FFF
uint8_t rf5c164_fetch(uint32_t index);
void rf5c164_dma_words(uint32_t count);  // the CDC's DMA worker for destination 4
// Output: one sample per 1536 sclk into the PCM pair of the audio output.
inline constexpr uint32_t RF5C164_SAMPLE_SCLK = 1536;
void rf5c164_audio_rate(bbuf* left, bbuf* right);
void rf5c164_render(int32_t count);  // count output samples into the PCM pair
void rf5c164_frame_rebase();         // the clock back to 0 at the frame end
size_t rf5c164_snapshot_write(uint8_t* dest);
size_t rf5c164_snapshot_read(const uint8_t* src);
