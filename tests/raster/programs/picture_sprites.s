| Sprites in H40 over a framed plane B that is in front in columns 20-27,
| rows 8-11, with the leftmost 8 pixels blanked (register 0 bit 5). Sprite
| cells are patterns 16-31, each its own colour, running down each column.
|   lines 4-19 and 28-59: all sixteen sizes;
|   lines 68-83: a 3 x 2 sprite unflipped, mirrored, upside down and both;
|   lines 68-83, x 168 and 200: behind and in front of plane B's front cells;
|   lines 104-119: two overlapping sprites, the first listed on top;
|   lines 128-135: 22 sprites, of which the first 20 are shown;
|   lines 152-159: a sprite at X 0 after one at X 200 hides itself and the
|   next one; lines 168-175: as the first of its line it hides nothing;
|   lines 184-199: sprites cut by the blanked left column and the right edge.
        .include "picture_cart.inc"

script:
        picture_setup r0=0x24
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xF000, sprites, (sprites_end - sprites) / 2
        picture_show

        .include "picture_tiles.inc"

        .macro  plane_b_entry
        .set    front, (-(c >= 20)) & (-(c < 28)) & (-(r >= 8)) & (-(r < 12))
        cell    1 + (c + r) % 7, 3, front
        .endm
plane_b:
        cells   32, 64, plane_b_entry

| Sprites linked in table order; `spr` takes screen coordinates.
        .set    n, 0
        .macro  spr x, y, h, v, pattern, pal=0, pri=0, hf=0, vf=0
        .set    n, n + 1
        sprite  (\x) + 128, (\y) + 128, \h, \v, n, \pattern, \pal, \pri, \hf, \vf
        .endm
        .macro  spr_last x, y, h, v, pattern, pal=0
        sprite  (\x) + 128, (\y) + 128, \h, \v, 0, \pattern, \pal
        .endm

sprites:
        .set    k, 0
        .rept   8
        spr     8 + 40 * k, 4, 1 + k % 4, 1 + k / 4, 16
        .set    k, k + 1
        .endr
        .set    k, 0
        .rept   8
        spr     8 + 40 * k, 28, 1 + k % 4, 3 + k / 4, 16
        .set    k, k + 1
        .endr
        spr     8, 68, 3, 2, 16, 1
        spr     40, 68, 3, 2, 16, 1, 0, 1, 0
        spr     72, 68, 3, 2, 16, 1, 0, 0, 1
        spr     104, 68, 3, 2, 16, 1, 0, 1, 1
        spr     168, 68, 2, 2, 16, 2, 0
        spr     200, 68, 2, 2, 16, 2, 1
        spr     16, 104, 2, 2, 16, 0
        spr     24, 108, 2, 2, 20, 1
        .set    k, 0
        .rept   22
        spr     8 + 12 * k, 128, 1, 1, 16 + k % 16, k % 4
        .set    k, k + 1
        .endr
        spr     72, 152, 1, 1, 16
        spr     -128, 152, 1, 1, 17
        spr     120, 152, 1, 1, 18
        spr     -128, 168, 1, 1, 17
        spr     120, 168, 1, 1, 18
        spr     -4, 184, 2, 2, 16, 1
        spr_last 310, 184, 2, 2, 16, 2
sprites_end:
