; TMS9918 picture, text.
MODE: equ 3
        include 'tms_picture.inc'
