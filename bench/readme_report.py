"""What the benchmarks share: a report printed line by line, whose lines (all, or those
asked for) also replace the block between two markers of the README, and the taking of an
option's value from the command line."""

import sys


class ReadmeReport:
    """Lines printed now and kept for the README block between `begin` and `end`."""

    def __init__(self, begin, end):
        self.begin, self.end = begin, end
        self.kept = []

    def emit(self, text="", readme=True):
        """Prints a line of the report; those for the README are kept too."""
        print(text)
        if readme:
            self.kept.append(text)

    def update(self, path):
        """Puts the kept lines between the README's two markers."""
        with open(path) as f:
            text = f.read()
        begin, end = text.find(self.begin), text.find(self.end)
        if begin < 0 or end < begin:
            sys.exit(f"{path} has no {self.begin} ... {self.end} block")
        block = "\n".join(self.kept).strip("\n")
        text = text[:begin + len(self.begin)] + "\n" + block + "\n" + text[end:]
        with open(path, "w") as f:
            f.write(text)


def option(args, name):
    """Takes `name VALUE` out of args; gives VALUE or None."""
    if name not in args:
        return None
    index = args.index(name)
    value = args[index + 1]
    del args[index:index + 2]
    return value
