#include "sim/core/chip_table.h"

namespace sim {
namespace {

constexpr uint32_t kK = 1024;

// Times are typical data-sheet figures for parts of each kind.
constexpr ChipPreset kPresets[] = {
    {"ef-dual-status",
     "manufacturer 0xEF, 1 MB, two status registers (0x35, two-byte 0x01), 256-byte pages",
     {0xEF, 0x40, 0x14},
     {0x13},
     1,
     1024 * kK,
     256,
     700,
     false,
     false,
     0,
     0,
     true,
     true,
     10000,
     0xFC,
     0x1C,
     ProtectScheme::kSectorTopBottom,
     64 * kK,
     {{0x20, 4 * kK, 45000},
      {0x52, 32 * kK, 120000},
      {0xD8, 64 * kK, 150000},
      {0x60, 1024 * kK, 2500000},
      {0xC7, 1024 * kK, 2500000}}},
    {"bf-aai-word",
     "manufacturer 0xBF, 1 MB, EWSR 0x50, AAI word 0xAD, one-byte 0x02",
     {0xBF, 0x25, 0x8E},
     {0xBF, 0x8E},
     2,
     1024 * kK,
     1,
     10,
     true,
     false,
     10,
     0x40,
     true,
     false,
     10,
     0xBC,
     0x3C,
     ProtectScheme::kTopBlocks,
     64 * kK,
     {{0x20, 4 * kK, 18000},
      {0x52, 32 * kK, 18000},
      {0xD8, 64 * kK, 18000},
      {0x60, 1024 * kK, 50000},
      {0xC7, 1024 * kK, 50000}}},
    {"bf-aai-byte",
     "manufacturer 0xBF (older), 512 KB, JEDEC read answers 0x00, RES 0xAB answers 0xBF, "
     "AAI byte 0xAF",
     {0x00, 0x00, 0x00},
     {0xBF, 0x44},
     2,
     512 * kK,
     1,
     20,
     false,
     true,
     20,
     0x40,
     true,
     false,
     10,
     0x8C,
     0x0C,
     ProtectScheme::kTopBlocks,
     64 * kK,
     {{0x20, 4 * kK, 25000}, {0x52, 32 * kK, 25000}, {0x60, 512 * kK, 100000}}},
    {"c2-page32",
     "manufacturer 0xC2, capacity code 0x10 (64 KB), 32-byte pages",
     {0xC2, 0x20, 0x10},
     {0x05},
     1,
     64 * kK,
     32,
     600,
     false,
     false,
     0,
     0,
     false,
     false,
     5000,
     0x8C,
     0x0C,
     ProtectScheme::kTopBlocks,
     16 * kK,
     {{0x20, 4 * kK, 60000},
      {0x52, 64 * kK, 700000},
      {0xD8, 64 * kK, 700000},
      {0x60, 64 * kK, 700000},
      {0xC7, 64 * kK, 700000}}},
    {"20-erase64k",
     "manufacturer 0x20, 1 MB, only 64 KB erase 0xD8 and bulk erase 0xC7",
     {0x20, 0x20, 0x14},
     {0x13},
     1,
     1024 * kK,
     256,
     800,
     false,
     false,
     0,
     0,
     false,
     false,
     5000,
     0x9C,
     0x1C,
     ProtectScheme::kTopBlocks,
     64 * kK,
     {{0xD8, 64 * kK, 600000}, {0xC7, 1024 * kK, 8000000}}},
    {"qve-eflash",
     "manufacturer 0xFF, the EC's own 128 KB flash: 1 KB erase 0xD7, AAI word 0xAD",
     {0xFF, 0xFF, 0xFE},
     {},
     0,
     128 * kK,
     0,
     0,
     true,
     false,
     20,
     0,
     false,
     false,
     1000,
     0x9C,
     0x1C,
     ProtectScheme::kTopBlocks,
     8 * kK,
     {{0xD7, 1 * kK, 5000},
      {0x20, 4 * kK, 20000},
      {0x60, 128 * kK, 100000},
      {0xC7, 128 * kK, 100000}}},
    {"qve-eflash-b",
     "manufacturer 0xFF, the EC's own 128 KB flash, second type: JEDEC read answers 0x00, "
     "RES 0xAB gives 16 bytes",
     {0x00, 0x00, 0x00},
     {0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x01},
     16,
     128 * kK,
     0,
     0,
     true,
     false,
     20,
     0,
     false,
     false,
     1000,
     0x9C,
     0x1C,
     ProtectScheme::kTopBlocks,
     8 * kK,
     {{0xD7, 1 * kK, 5000},
      {0x20, 4 * kK, 20000},
      {0x60, 128 * kK, 100000},
      {0xC7, 128 * kK, 100000}}},
    {"c8-plain",
     "manufacturer 0xC8, 1 MB, plain page-program part",
     {0xC8, 0x40, 0x14},
     {0x13},
     1,
     1024 * kK,
     256,
     700,
     false,
     false,
     0,
     0,
     false,
     false,
     8000,
     0x9C,
     0x1C,
     ProtectScheme::kTopBlocks,
     64 * kK,
     {{0x20, 4 * kK, 50000},
      {0x52, 32 * kK, 160000},
      {0xD8, 64 * kK, 200000},
      {0x60, 1024 * kK, 3000000},
      {0xC7, 1024 * kK, 3000000}}},
};

// Earlier preset names, still accepted until every suite uses the names above.
struct Alias {
  const char* old_name;
  const char* name;
};
constexpr Alias kAliases[] = {
    {"w25q80", "ef-dual-status"}, {"sst25vf080b", "bf-aai-word"}, {"sst25lf040a", "bf-aai-byte"},
    {"mx25l512", "c2-page32"},    {"m25p80", "20-erase64k"},      {"gd25q80", "c8-plain"},
};

bool same(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (*a != *b) return false;
  }
  return *a == *b;
}

}  // namespace

const ChipPreset* chip_presets(size_t* count) {
  *count = sizeof(kPresets) / sizeof(kPresets[0]);
  return kPresets;
}

const ChipPreset* find_chip_preset(const char* name) {
  for (const ChipPreset& preset : kPresets) {
    if (same(preset.name, name)) return &preset;
  }
  for (const Alias& alias : kAliases) {
    if (same(alias.old_name, name)) return find_chip_preset(alias.name);
  }
  return nullptr;
}

const ChipPreset* default_chip_preset() {
  return &kPresets[0];
}

}  // namespace sim
