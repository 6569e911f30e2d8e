; Mode 4 picture, 224-line build.
GG: equ 0
LINES: equ 224
        include 'm4_picture.inc'
