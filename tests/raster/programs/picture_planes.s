| Planes A and B in H40 with 64 x 32 cells, per-line horizontal scroll (a
| triangle wave on plane A, 5 pixels on plane B) and whole-screen vertical
| scroll (A 4, B -3). Plane B: framed cells, flipped left-right in rows 8-15,
| top-bottom in rows 16-23, both in rows 24-31, in front in columns 20-27.
| Plane A: an F and a diagonal in every third cell, in front in every other
| six-column band.
        .include "picture_cart.inc"

script:
        picture_setup r11=0x03
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xFC00, hscroll, 224 * 2
        to_vsram 0, vscroll, 2
        picture_show

        .include "picture_tiles.inc"

plane_b:
        cells   32, 64, cell 1 + (c + r) % 7, (r / 4) % 2, (-(c >= 20)) & (-(c < 28)), (r / 8) % 2, (r / 16) % 2

        .macro  plane_a_entry
        .set    is_f, (-((c % 3) == 1)) & (-((r % 2) == 0))
        .set    is_d, (-((c % 3) == 2)) & (-((r % 2) == 1))
        cell    is_f * 8 + is_d * 9, is_f * 2 + is_d * 3, ((c / 6) % 2) * (is_f + is_d), is_f * ((r / 4) % 2)
        .endm
plane_a:
        cells   32, 64, plane_a_entry

hscroll:
        .set    l, 0
        .rept   224
        .set    t, l % 32
        .word   (-(t < 16)) * t + (-(t >= 16)) * (31 - t), 5
        .set    l, l + 1
        .endr

vscroll:
        .word   4, 0x3FD
