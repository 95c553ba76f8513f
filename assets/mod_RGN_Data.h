// The built-in shapes of the seventeen sprites. The definitions are generated at
// build time from the pictures in assets/sprites by kakemato_regionc.
#pragma once

#include "assets/rgn_block.h"

// Each writes the header and the rectangle list of one sprite into block, as
// constants, and leaves the slots behind the list as they were.
void SetRGNData00(RGNBlock& block);
void SetRGNData01(RGNBlock& block);
void SetRGNData02(RGNBlock& block);
void SetRGNData03(RGNBlock& block);
void SetRGNData04(RGNBlock& block);
void SetRGNData05(RGNBlock& block);
void SetRGNData06(RGNBlock& block);
void SetRGNData07(RGNBlock& block);
void SetRGNData08(RGNBlock& block);
void SetRGNData09(RGNBlock& block);
void SetRGNData10(RGNBlock& block);
void SetRGNData11(RGNBlock& block);
void SetRGNData12(RGNBlock& block);
void SetRGNData13(RGNBlock& block);
void SetRGNData14(RGNBlock& block);
void SetRGNData15(RGNBlock& block);
void SetRGNData16(RGNBlock& block);

// The procedures above in sprite order: SetRGNData[n] fills sprite n's block.
extern void (*const SetRGNData[RGNSpriteCount])(RGNBlock&);
