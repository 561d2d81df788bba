#pragma once
// Console addresses: the image window and the address self-test.

void portAddrInit(void);
