#pragma once
/// @file Rtypes.h
/// @brief The few basic type names and constants of ROOT that the classifier uses.

using Bool_t = bool;
using Int_t = int;
using UInt_t = unsigned int;
using Double_t = double;
using Float_t = float;

constexpr Bool_t kTRUE = true;
constexpr Bool_t kFALSE = false;
