"""Frames of the interface: panels, buttons, slots, icons and the title screen."""


def paint(name, game):
    return None
