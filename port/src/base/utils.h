#pragma once
// Small helpers shared by host code.

int clampi(int v, int lo, int hi);
float clampf(float v, float lo, float hi);
