#pragma once

// Exports of a package under unit-qualified names: an extern "C" symbol whose assembler name
// is "Unit.Name" or "Unit.Class.Member" (see README.md). The package is built with hidden
// visibility, so these are its only exports.

#define ZAN_EXPORT __attribute__((visibility("default")))
#define ZAN_EXPORT_AS(Name) asm(Name)

#ifndef ZAN_PACKAGE_NAME
#error "ZAN_PACKAGE_NAME (the package unit's name, a string) must be defined"
#endif
