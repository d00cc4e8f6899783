// A scriptable stand-in for orvek_core, linked only into the bridge tests: every call is
// recorded with its arguments, and the results, counts and list lengths it gives back are
// set by the test, so the bridge's failure paths can all be reached.
#pragma once

#include <string>
#include <vector>

namespace core_double {

struct Call {
    std::string name;
    std::vector<int> ints;
    std::vector<std::string> texts;
    bool operator==(const Call& o) const { return name == o.name && ints == o.ints && texts == o.texts; }
};

struct Script {
    int intResult = 0;                 // stage, DOM and plain count functions
    const char* textResult = nullptr;  // text getters
    int count = 0;                     // CountWordInSentence, CountPredArgToWord, CountMentionInEntity
    long listLength = -1;              // length a list function leaves: -1 keeps the length it got
    long spanLength = -1;              // span list of _GetPredArgToWord: -1 follows the type list
    int pairResult = 0;                // GetWSD, GetParse, GetMentionOfEntity
    bool throwing = false;             // every call throws std::runtime_error
};

struct Record {
    std::vector<Call> calls;
    size_t listArrivedLength = 0;    // length of the (first) list when the list function was called
    bool listArrivedEmpty = true;    // all elements null / zero pairs on arrival
    bool pairArrivedZeroed = false;  // the pair members were zero when the pair function was called
};

Script& script();
Record& record();
void reset();

// Elements the double puts into lists and pairs: element k of a list is text(k).
const char* text(size_t k);
int firstOf(size_t k);                     // first members of pairs
int secondOf(size_t k);                    // second members of span pairs
extern const char* const kPairFirstText;   // GetWSD's sense
extern const char* const kPairSecondText;  // GetWSD's explanation / GetParse's relation
constexpr int kPairFirstInt = 42;          // GetParse's parent

}  // namespace core_double
