// The facts of --suggest's failures as sentences, and their codes for
// scripts: one renderer for the text and the JSON printers.
#pragma once
#include <string>
#include <vector>

#include "suggest/failures.h"
#include "suggest/suggest.h"
#include "printers/text_format.h"
#include "search/image_sections.h"

// The sentence for a row's failure, the images named by `names`; a place
// in an image with `sections` (one per image, or none for raw images) also
// as its virtual address; and where `named` has the image (one per image,
// or none), a place in code with the function it lies in, and an address
// with the import it names.
std::string failureText(const RowFailure &failure, const std::vector<std::string> &names,
                        const std::vector<ImageSections> &sections = {}, const std::vector<ImageNames> &named = {});

// The sentence for one cause alone, as failureText puts it.
std::string causeText(const Cause &cause, const std::vector<std::string> &names,
                      const std::vector<ImageSections> &sections = {}, const std::vector<ImageNames> &named = {});

// "KEY on IMAGE: not found", "KEY on IMAGE: reads 0x..., not its place 0x...".
std::string checkFailureText(const CheckFailure &failure, const AddressTable &table,
                             const std::vector<std::string> &names, const std::vector<ImageSections> &sections = {});

// Why a line of a later image is moved: "its match is at P, its code went
// to Q" or "it reads another variable; the one its value named went to V";
// each place with the function it lies in where `names` tells.
std::string movedText(const ScanLine &line, const ImageSections &sections, const ImageNames *names = nullptr);

// Why a line of a later image is unproven: "nothing proves its match is
// where its code went: the map does not tell where that went".
std::string unprovenText(const ScanLine &line);

// Why a row is not found when a patch's source row has no value: "its
// patch from row N (KEY) has no value".
std::string sourceWithoutValueText(const ScanLine &line, const AddressTable &table);
