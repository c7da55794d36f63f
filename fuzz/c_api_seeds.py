#!/usr/bin/env python3
"""Writes the hand-made seeds of the C interface's fuzz target into
fuzz/corpus/c_api/: scripts of calls a host makes, encoded the way
c_api_fuzz.cpp reads its input through libFuzzer's FuzzedDataProvider
(texts from the front, numbers from the back). Run it again after the
target's reading changes: python3 fuzz/c_api_seeds.py"""
import os
import sys

# The steps, in c_api_fuzz.cpp's order.
STEPS = ["LoginOpt", "Login", "ApplicationNumber", "Allowed", "SetAccess", "SetFont", "Crypt", "Ask",
         "Security", "CopyAccess", "Logout"]


class Script:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # numbers' bytes, in the order they are consumed

    def text(self, value):
        """A string for ConsumeRandomLengthString: a backslash doubled, one
        followed by anything else ends the string."""
        self.front += value.replace(b"\\", b"\\\\") + b"\\e"

    def number(self, value, low, high):
        """A value for ConsumeIntegralInRange(low, high): as many bytes as
        the range needs, the most significant consumed first."""
        span, offset, count = high - low, 0, 0
        while offset < 64 and (span >> offset) > 0:
            count += 1
            offset += 8
        result = value - low
        self.back += [(result >> (8 * (count - 1 - i))) & 0xFF for i in range(count)]

    def int32(self, value):
        self.number(value, -2**31, 2**31 - 1)

    def byte(self, value):
        self.number(value, 0, 255)

    def step(self, name):
        self.number(STEPS.index(name), 0, len(STEPS) - 1)

    def argument(self, value, how="whole"):
        """A text argument: passed with its length, or NUL-terminated."""
        self.text(value)
        self.byte({"nul": 0, "whole": 2}[how])

    def data(self):
        # Numbers are taken from the end, last byte first.
        return bytes(self.front) + bytes(reversed(self.back))


def supervisor_at_work():
    s = Script()
    s.step("LoginOpt"); s.argument(b"PAYROLL", "nul"); s.int32(0); s.byte(1); s.text(b"sue"); s.text(b"sue")
    s.step("Ask"); s.number(300, -1, 300); s.number(20, -1, 300)
    s.step("Security"); s.number(3, 0, 9)
    s.step("Allowed"); s.argument(b"Orders/Open"); s.int32(0)
    s.step("SetAccess"); s.argument(b"ORDERS"); s.argument(b"Add|Change|Delete|Print")
    s.step("Security"); s.number(4, 0, 9)
    s.step("CopyAccess"); s.number(1, -1, 3); s.number(1, -1, 3)
    s.step("Logout")
    return s


def first_login_of_a_new_application():
    s = Script()
    s.step("LoginOpt"); s.argument(b"ORDERS"); s.int32(1); s.byte(0)
    s.step("ApplicationNumber"); s.argument(b"orders", "nul")
    s.step("Allowed"); s.argument(b"Reports/Payroll"); s.int32(1)
    s.step("Ask"); s.number(0, -1, 300); s.number(-1, -1, 300)
    return s


def mistyped_login():
    s = Script()
    s.step("LoginOpt"); s.argument(b"PAYROLL"); s.int32(64); s.byte(1); s.text(b"SUE "); s.text(b"wrong")
    s.step("Login"); s.argument(b"", "nul")
    return s


def texts_and_fonts():
    s = Script()
    s.step("Crypt"); s.argument(b"Orders|Open \xc3\xa9t\xc3\xa9"); s.number(10, -1, 300)
    s.step("Crypt"); s.argument(b"", "nul"); s.number(300, -1, 300)
    s.step("SetFont"); s.argument(b"DejaVu Sans"); s.int32(12); s.int32(0x0000FF); s.int32(700 | 0x1000); s.int32(15)
    s.step("SetFont"); s.argument(b"", "nul"); s.int32(0); s.int32(0); s.int32(0); s.int32(0)
    return s


def supervisor_sets_odd_access():
    s = Script()
    s.step("LoginOpt"); s.argument(b"payroll"); s.int32(32); s.byte(1); s.text(b"SUE"); s.text(b"SUE")
    s.step("SetAccess"); s.argument(b"A" * 60); s.argument(b"One|Two|Three|Four|Five|Six|Seven|Eight|Nine|")
    s.step("SetAccess"); s.argument(b"Orders\x00Hidden", "whole"); s.argument(b"", "nul")
    s.step("Allowed"); s.argument(b"\xff\xfe not text \t"); s.int32(-1)
    s.step("SetFont"); s.argument(b"Courier"); s.int32(0); s.int32(0); s.int32(0); s.int32(0)
    return s


SEEDS = {
    "supervisor-sets-odd-access": supervisor_sets_odd_access,
    "supervisor-at-work": supervisor_at_work,
    "first-login-of-a-new-application": first_login_of_a_new_application,
    "mistyped-login": mistyped_login,
    "texts-and-fonts": texts_and_fonts,
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "corpus", "c_api")
    os.makedirs(folder, exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(make().data())
