; The 8-bit check cartridge, sms build.
TMS: equ 0
GG: equ 0
        include 'm8_check.inc'
