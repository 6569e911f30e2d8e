| Shadow and highlight in H40. Plane B (framed cells) is in front in its
| left half, so that half is at normal intensity and the right half is
| shadowed, except for plane A's F cells in the upper rows, which are in
| front. Sprites, 4 x 4 of palette 3 colour 15 (shadow) or 14 (highlight):
|   at line 40, in front: shadow at x 40 and highlight at x 100 over the
|   normal half; at line 150, behind: shadow at x 200 and highlight at x 260
|   over the shadowed half. At line 180 over the shadowed half, 2 x 2:
|   colour 14 of palette 0 (always normal) at x 170, ordinary sprites behind
|   (shadowed) at x 200 and in front (normal) at x 240.
        .include "picture_cart.inc"

script:
        picture_setup r12=0x89
        to_vram 32 * 32, solid_15, 32 * 16
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xF000, sprites, (sprites_end - sprites) / 2
        picture_show

        .include "picture_tiles.inc"

plane_b:
        cells   32, 64, cell 1 + (c + r) % 7, (r / 4) % 2, -(c < 20)

        .macro  plane_a_entry
        .set    is_f, (-((c % 4) == 1)) & (-((r % 2) == 0))
        cell    is_f * 8, 2, is_f & (-(r < 14))
        .endm
plane_a:
        cells   32, 64, plane_a_entry

| Patterns 32-47 solid colour 15, 48-63 solid colour 14.
solid_15:
        .rept   16 * 8
        .long   0xFFFFFFFF
        .endr
        .rept   16 * 8
        .long   0xEEEEEEEE
        .endr

sprites:
        sprite  128 + 40, 128 + 40, 4, 4, 1, 32, 3, 1
        sprite  128 + 100, 128 + 40, 4, 4, 2, 48, 3, 1
        sprite  128 + 200, 128 + 150, 4, 4, 3, 32, 3, 0
        sprite  128 + 260, 128 + 150, 4, 4, 4, 48, 3, 0
        sprite  128 + 170, 128 + 180, 2, 2, 5, 48, 0, 0
        sprite  128 + 200, 128 + 180, 2, 2, 6, 16, 0, 0
        sprite  128 + 240, 128 + 180, 2, 2, 0, 16, 0, 1
sprites_end:
