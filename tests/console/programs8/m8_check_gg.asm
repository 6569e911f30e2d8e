; The 8-bit check cartridge, gg build.
TMS: equ 0
GG: equ 1
        include 'm8_check.inc'
