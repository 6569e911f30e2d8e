| Interlace mode 2 in H40, shown with both fields: 8 x 16 cells made of
| pattern pairs 2n, 2n + 1, flipped left-right in every other group of four
| columns and top-bottom in rows 4-7 of every eight; plane B's vertical
| scroll is 3 (acts as 2). Plane A names the empty pair 32, 33 (entry 0
| would show patterns 0 and 1). A 2 x 2 sprite at Y 356 (field line 50).
        .include "picture_cart.inc"

script:
        picture_setup r12=0x87
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xF000, sprites, (sprites_end - sprites) / 2
        to_vsram 0, vscroll, 2
        picture_show

        .include "picture_tiles.inc"

plane_b:
        cells   32, 64, cell 1 + (c + r) % 7, (r / 2) % 4, 0, (c / 4) % 2, (r / 4) % 2

plane_a:
        .rept   64 * 32
        cell    16
        .endr

sprites:
        sprite  128 + 100, 356, 2, 2, 0, 8, 0
sprites_end:

vscroll:
        .word   0, 3
