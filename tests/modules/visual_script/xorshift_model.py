"""The engine's shared random step, written from its description: a 32-bit
xorshift with shifts 13, 17 and 5 whose value is the new state's low 31 bits
(a zero state becomes a fixed odd one). Arguments: a seed and a count; prints
one "value state" line per step."""
import sys

MASK = 0xFFFFFFFF


def step(state):
    if state == 0:
        return 0x000BA01F, 0x800BA01F
    state ^= (state << 13) & MASK
    state ^= state >> 17
    state ^= (state << 5) & MASK
    return state & 0x7FFFFFFF, state


def main():
    seed, count = (int(x) for x in sys.argv[1].split())
    for _ in range(count):
        value, seed = step(seed)
        print(value, seed)


main()
