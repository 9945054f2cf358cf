/*
 * Gives the process-wide reader and buffer their single definitions and static storage.
 */
#include "console/globals.h"

d88::D88Image g_image;
kalmido::TransferBuffer g_buffer;
