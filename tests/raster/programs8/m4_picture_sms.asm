; Mode 4 picture, Master System build.
GG: equ 0
LINES: equ 192
        include 'm4_picture.inc'
