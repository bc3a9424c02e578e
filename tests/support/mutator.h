// Random damage for robustness tests: a fixed seed, so a failing round can be replayed.
#pragma once

#include <random>
#include <string>

class Mutator {
public:
    Mutator(unsigned seed, std::string alphabet) : rng_(seed), alphabet_(std::move(alphabet)) {}

    // A number below n (0 when n is 0).
    size_t Pick(size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
    }

    // One to eight edits: a byte of the alphabet inserted, a few bytes erased, a piece of the
    // text copied elsewhere, or the text cut short.
    std::string Mutate(std::string text) {
        const int edits = 1 + static_cast<int>(Pick(8));
        for (int e = 0; e < edits; ++e) {
            const size_t at = Pick(text.size() + 1);
            switch (Pick(4)) {
                case 0:
                    text.insert(at, 1, alphabet_[Pick(alphabet_.size())]);
                    break;
                case 1:
                    text.erase(at, Pick(6));
                    break;
                case 2:
                    text.insert(at, text.substr(Pick(text.size() + 1), Pick(40)));
                    break;
                default:
                    text.resize(at);
                    break;
            }
        }
        return text;
    }

private:
    std::mt19937 rng_;
    std::string alphabet_;
};
