#!/usr/bin/env python3
"""Writes the big gift pictures that grow and fade in the middle of the live room, drawn with
the gift pages' own shapes at a larger size, so nothing is copied from anywhere. Run it again
after changing the list below."""
from make_app_pictures import write_all
from make_gift_pictures import car, crown, diamond, house, necklace

PICTURES = [
    ("zq_present_zuanshi_big", 160, 160, diamond),
    ("zq_present_xianglian_big", 160, 160, necklace),
    ("zq_present_huanguan_big", 160, 160, crown),
    ("zq_present_che_big", 160, 160, car),
    ("zq_present_fangzi_big", 160, 160, house),
]


def main():
    write_all(PICTURES)


if __name__ == "__main__":
    main()
