// Dense row-major matrices of doubles. A `Matrix` is an array of row
// pointers into one zero-filled block; m[0] is the block itself. Every
// operation of the toolkit takes element blocks (the first element of a
// contiguous row-major array) with the dimensions as separate ints.
#pragma once

namespace mlfs {

using Matrix = double**;

// Returns a zero-filled rows x cols matrix, or nullptr when rows or cols < 1.
// Ends the program with status 1 when memory cannot be obtained.
Matrix alloc_mem(int rows, int cols);

// Releases the block and the row pointers; nullptr is ignored.
void free_mem(Matrix m);

}  // namespace mlfs
