#pragma once
// Inside the GF1 model: register state at power-on (ports.cpp), used by Gf1PowerOn.
#include "machine/gf1/gf1.h"

namespace machine {
void Gf1PowerOnRegisters(Gf1&);
}
