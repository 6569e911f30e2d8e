// The Mega CD unit's record, placed in the cartridge storage, and the names of
// the chip records inside it.
#include <cstddef>

#include "cartridge/cart16.h"
#include "megacd/megacd.h"

static_assert(MCD_UNIT_OFFSET % alignof(mcd_record) == 0);
static_assert(MCD_UNIT_OFFSET + sizeof(mcd_record) <= CART_STORAGE_SIZE, "the Mega CD unit must fit in the storage");

// Address constants, so the names hold before any other initialiser runs.
#define MCD_PART(type, member) reinterpret_cast<type&>(cart16.rom_image[MCD_UNIT_OFFSET + offsetof(mcd_record, member)])

mcd_record& mcd_unit = reinterpret_cast<mcd_record&>(cart16.rom_image[MCD_UNIT_OFFSET]);
stamp_record& stamp = MCD_PART(stamp_record, graphics);
lc8951_record& lc8951 = MCD_PART(lc8951_record, cdc);
cddrv_record& cddrv = MCD_PART(cddrv_record, drive);
cddrv_toc_record& cddrv_toc = MCD_PART(cddrv_toc_record, toc);
rf5c164_record& rf5c164 = MCD_PART(rf5c164_record, pcm);
#undef MCD_PART
