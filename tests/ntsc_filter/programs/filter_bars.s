| Colour bars in H40: rows 0-17 white, yellow, cyan, green, magenta, red,
| blue and black, five cells each; rows 18-22 blue, magenta, cyan and white
| with black between them; rows 23-27 a grey ramp of five steps.
        .include "filter_cart.inc"
        filter_script 0x81

        .macro  bars_entry
        .set    b, c / 5
        .set    s, c / 8
        .if     c >= 40
        cell    0
        .elseif r < 18
        cell    8 - b
        .elseif r < 23
        cell    (-((b % 2) == 0)) * (2 + b) + (-((b % 2) == 1))
        .else
        cell    (-(s == 0)) + (-(s >= 1)) * (-(s <= 3)) * (8 + s) + (-(s == 4)) * 8
        .endif
        .endm
plane_b:
        cells   32, 64, bars_entry
