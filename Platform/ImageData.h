// How constant tables sit in the image. The compiler puts every array of 16 bytes or more on a
// 16-byte boundary (the x86-64 rule for large arrays), which in an image of a few kilobytes only
// adds padding: the tables below are read byte by byte or by their own element size, so their
// natural alignment is all they need.
#pragma once

#define ZORVANE_NATURALLY_ALIGNED [[gnu::aligned(1)]]
