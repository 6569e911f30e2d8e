; The 8-bit check cartridge, sg build.
TMS: equ 1
GG: equ 0
        include 'm8_check.inc'
