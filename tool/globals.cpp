/*
 * Defines the single reader and buffer, both with static lifetime.
 */
#include "tool/globals.h"

d88::D88Image g_image;
uint8_t g_buffer[kBufferSize];
