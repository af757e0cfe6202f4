"""DER encoding shared by the fixture scripts."""


def encode(tag, content):
    """One element: the tag octet, the DER length and the content."""
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(octets)]) + octets
    return bytes([tag]) + length + content
