#!/usr/bin/env python3
"""Writes a generated text: words drawn from a Zipf distribution over a fixed
vocabulary, lines of 40 to 120 characters, with a fixed seed."""
import bisect
import random
import sys

def main():
    path, megabytes = sys.argv[1], float(sys.argv[2])
    rng = random.Random(1994)
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocabulary, seen = [], set()
    while len(vocabulary) < 50000:
        word = "".join(rng.choice(letters) for _ in range(rng.randint(1, 12)))
        if word not in seen:
            seen.add(word)
            vocabulary.append(word)
    cumulative, total = [], 0.0
    for rank in range(len(vocabulary)):
        total += 1.0 / (rank + 1)
        cumulative.append(total)
    target = int(megabytes * 1024 * 1024)
    size = 0
    with open(path, "w") as out:
        while size < target:
            length, words, used = rng.randint(40, 120), [], 0
            while used < length:
                word = vocabulary[min(bisect.bisect(cumulative, rng.random() * total), len(vocabulary) - 1)]
                words.append(word)
                used += len(word) + 1
            line = " ".join(words)[:120] + "\n"
            out.write(line)
            size += len(line)

if __name__ == "__main__":
    main()
