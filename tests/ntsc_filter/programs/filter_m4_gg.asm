; The Mode 4 filter picture, gg build.
GG: equ 1
        include 'filter_m4.inc'
