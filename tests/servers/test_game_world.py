"""The fake game server's world rules, without a socket."""
import unittest

import game_world as world
from game_world import BACK, FRONT, LIQUID, code

LEVER_ON = 1


def meadow():
    return world.Zone("fake-meadow", "Fake Meadow", "temperate", 120, 80, 7)


def decode(triple):
    """The client's reading of one block triple."""
    first, second, third = triple
    return {"base": first & 0xF, "liquid": first >> 8 & 0xFF, "liquid mod": first >> 16 & 0x1F,
            "back": second & 0xFFFF, "back mod": second >> 16 & 0x1F, "front": third & 0xFFFF,
            "front mod": third >> 16 & 0x1F, "natural": third < 0x100000}


class ZoneTest(unittest.TestCase):
    def test_every_column_has_air_above_its_surface_and_ground_or_water_at_it(self):
        zone = meadow()
        for x in range(zone.width):
            surface = zone.surface[x]
            self.assertGreater(surface, 1)
            above = decode(zone.triple(x, surface - 2))
            self.assertEqual((above["front"], above["liquid"], above["base"]), (0, 0, 0), x)
            at = decode(zone.triple(x, surface))
            self.assertTrue(at["front"] == code("ground/earth") or at["liquid"] == code("liquid/water"), (x, at))

    def test_the_zone_holds_every_feature_the_world_shows(self):
        zone = meadow()
        fronts = {cell[3] for cell in zone.cells}
        liquids = {cell[5] for cell in zone.cells}
        for name in ("ground/earth", "ground/rock", "ground/copper", "vegetation/grass", "mechanical/still",
                     "mechanical/winepress", "mechanical/teleporter", "signs/marker", "building/crate"):
            self.assertIn(code(name), fronts, name)
        self.assertLessEqual({code("liquid/water"), code("liquid/lava")}, liquids)
        deep = [zone.cell(x, y)[3] for x in range(zone.width) for y in range(max(zone.surface) + 6, zone.height - 1)]
        self.assertIn(0, deep, "caves are carved into the rock")
        self.assertEqual(zone.cell(*zone.teleporter)[3], code("mechanical/teleporter"))
        self.assertEqual(zone.meta[zone.teleporter]["i"], code("mechanical/teleporter"))
        for x in range(zone.spawn[0] - 6, zone.spawn[0] + 6):
            self.assertEqual(zone.surface[x], zone.surface[zone.spawn[0]], "the spawn stands on level ground")

    def test_caves_have_a_cave_background_and_the_ground_none_of_it(self):
        zone = meadow()
        caves = [decode(zone.triple(x, y)) for x in range(zone.width) for y in range(zone.height)
                 if zone.cell(x, y)[0] == world.CAVE]
        self.assertGreater(len(caves), 100)
        self.assertTrue(all(cave["front"] == 0 for cave in caves), "only open cells show the cave backdrop")
        self.assertEqual({cave["base"] for cave in caves}, {1})

    def test_the_pond_can_be_left_on_both_sides(self):
        """Each column from the pond's floor to the ground beside it climbs at most one block."""
        zone = meadow()
        water = [x for x in range(zone.width) if any(zone.cell(x, y)[5] == code("liquid/water")
                                                      for y in range(zone.height))]
        left, right = min(water), max(water)

        def floor(x):
            """The top row a walker stands on: grass is walked through."""
            return next(y for y in range(zone.height) if "shape" in (world.definition(zone.cell(x, y)[3]) or {}))
        for start, step in ((left, -1), (right, 1)):
            with self.subTest(side=step):
                x = start
                while 0 <= x + step < zone.width and floor(x + step) >= zone.surface[left] - 4:
                    self.assertLessEqual(floor(x) - floor(x + step), 1, (x, x + step))
                    x += step
                self.assertNotEqual(x, start, "ground beside the pond")

    def test_signs_are_named_for_the_map_and_machines_use_the_game_section_ids(self):
        zone = meadow()
        signs = [data for data in zone.meta.values() if data["i"] in (code("signs/marker"), code("signs/counter"))]
        self.assertEqual(len(signs), 2)
        self.assertTrue(all(data["n"] for data in signs))
        self.assertLessEqual(set(zone.machines), set(world.GAME["machines"]))
        for machine, parts in zone.machines.items():
            self.assertLessEqual(len(parts), world.GAME["machines"][machine]["parts"], machine)
        # The map marks teleporters by this code.
        self.assertEqual(zone.cell(*zone.teleporter)[3], 890)

    def test_a_seed_always_makes_the_same_zone_and_another_seed_another(self):
        self.assertEqual(meadow().cells, meadow().cells)
        self.assertNotEqual(meadow().cells, world.Zone("z", "Z", "temperate", 120, 80, 8).cells)

    def test_block_triples_carry_each_layer_in_its_bits(self):
        zone = meadow()
        zone.set_layer(3, 3, BACK, 10, 2)
        zone.set_layer(3, 3, FRONT, 131, 1)
        zone.set_layer(3, 3, LIQUID, 190, 9)
        got = decode(zone.triple(3, 3))
        self.assertEqual(got["back"], 10)
        self.assertEqual(got["back mod"], 2)
        self.assertEqual(got["front"], 131)
        self.assertFalse(got["natural"])
        self.assertEqual(got["front mod"], 1 + 16, "the placed mark is the front mod's top bit as well")
        self.assertEqual((got["liquid"], got["liquid mod"]), (190, 5))
        self.assertTrue(decode(meadow().triple(3, 60))["natural"])
        self.assertIn((3, 3), zone.changed)

    def test_chunks_cover_their_square_and_indexes_outside_the_zone_give_none(self):
        zone = meadow()
        left, top, width, height, data = zone.chunk(7)
        self.assertEqual((left, top, width, height), (20, 20, 20, 20))
        self.assertEqual(data[:3], zone.triple(20, 20))
        self.assertEqual(data[-3:], zone.triple(39, 39))
        for index in (-1, zone.chunk_count(), True, 1.0, "1", None, 1 << 70):
            self.assertIsNone(zone.chunk(index), index)

    def test_the_zone_section_matches_the_zone(self):
        section = meadow().section()
        self.assertEqual(section["size"], [120, 80])
        self.assertEqual(len(section["surface"]), 120)
        self.assertEqual(len(section["chunks_explored"]), 24)


class RulesTest(unittest.TestCase):
    def setUp(self):
        self.zone = meadow()
        self.player = world.PlayerState(self.zone)
        self.x, self.ground = self.zone.spawn[0] + 1, self.zone.surface[self.zone.spawn[0]]

    def mine(self, x, y, layer=FRONT, tool="tools/pickaxe", mod=0):
        world.use_item(self.player, [0, code(tool), 0])
        return world.mine(self.player, 1001, [x, y, layer - 1, self.zone.layer(x, y, layer)[0], mod])

    def test_mining_in_reach_clears_the_layer_and_gives_its_item(self):
        before = self.player.count(code("ground/earth"))
        replies, everyone = self.mine(self.x, self.ground)
        self.assertEqual(self.zone.cell(self.x, self.ground)[3], 0)
        self.assertEqual(self.player.count(code("ground/earth")), before + 1)
        self.assertEqual(replies, [(world.INVENTORY, [{"3": [before + 1, "h", 2]}])])
        self.assertEqual(everyone, [(world.BLOCK_CHANGE, [[self.x, self.ground, 2, 1001, 0, 0]])])

    def test_a_shovel_digs_diggable_ground_without_a_pickup(self):
        before = self.player.count(code("ground/earth"))
        replies, everyone = self.mine(self.x, self.ground, tool="tools/shovel")
        self.assertEqual(self.zone.cell(self.x, self.ground)[3], code("ground/earth-dug"))
        self.assertEqual((replies, self.player.count(code("ground/earth"))), ([], before))
        self.assertEqual(everyone[0][1][0][4], code("ground/earth-dug"))

    def test_refused_mining_restores_the_block_and_the_counts(self):
        sign = (self.zone.spawn[0] - 3, self.ground - 1)
        cases = [("out of reach", (self.x + 8, self.ground), "That block is out of reach."),
                 ("air", (self.x, self.ground - 3), "That can not be mined."),
                 ("bottom row", None, "That can not be mined."),
                 ("sign with meta data", sign, "That block is protected.")]
        for label, cell, text in cases:
            with self.subTest(label):
                self.player.position = [self.zone.spawn[0] + 0.5, self.zone.spawn[1] + 0.5]
                if cell is None:
                    self.player.position = [self.x + 0.5, self.zone.height - 2.0]
                    cell = (self.x, self.zone.height - 1)
                before = list(self.zone.cell(*cell))
                replies, everyone = self.mine(*cell)
                self.assertEqual(everyone, [])
                self.assertEqual(self.zone.cell(*cell), before)
                kind, change = replies[0]
                self.assertEqual((kind, change), (world.BLOCK_CHANGE, [[cell[0], cell[1], 2, None, before[3], before[4]]]))
                self.assertEqual(replies[-1], (world.NOTIFICATION, [text, world.TEXT_OVER_PLAYER]))

    def test_placing_into_an_empty_cell_takes_one_from_the_inventory(self):
        replies, everyone = world.place(self.player, 1001, [self.x, self.ground - 1, 2, code("building/brick"), 0])
        self.assertEqual(self.player.count(code("building/brick")), 9)
        self.assertEqual(replies, [(world.INVENTORY, [{"131": [9, "h", 3]}])])
        self.assertEqual(everyone, [(world.BLOCK_CHANGE, [[self.x, self.ground - 1, 2, 1001, 131, 0]])])
        self.assertFalse(decode(self.zone.triple(self.x, self.ground - 1))["natural"])

    def test_placing_is_refused_into_a_full_cell_far_away_or_without_the_item(self):
        brick = code("building/brick")
        cases = [("full cell", [self.x, self.ground, 2, brick, 0], "Something is in the way."),
                 ("far away", [self.x + 20, self.ground - 1, 2, brick, 0], "That is too far away."),
                 ("none held", [self.x, self.ground - 1, 2, code("building/door"), 0], "You have none of those.")]
        for label, payload, text in cases:
            with self.subTest(label):
                before = list(self.zone.cell(payload[0], payload[1]))
                replies, everyone = world.place(self.player, 1001, payload)
                self.assertEqual(everyone, [])
                self.assertEqual(self.zone.cell(payload[0], payload[1]), before)
                self.assertEqual(replies[0][1][0][4], before[3])
                self.assertEqual(replies[-1][1][0], text)
        self.assertEqual(self.player.count(brick), 10)
        self.assertEqual(world.place(self.player, 1001, [self.x, self.ground - 1, 1, brick, 0]), ([], []),
                         "an item goes only into its own layer")

    def test_grass_is_placed_over(self):
        grass = next(x for x in range(self.zone.width) if self.zone.cell(x, self.zone.surface[x] - 1)[3] == 200)
        self.player.position = [grass + 0.5, self.zone.surface[grass] - 1.5]
        _, everyone = world.place(self.player, 1001, [grass, self.zone.surface[grass] - 1, 2, code("building/brick"), 0])
        self.assertEqual(everyone[0][1][0][4], code("building/brick"))

    def test_crafting_takes_the_ingredients_and_needs_the_helpers_nearby(self):
        replies, _ = world.craft(self.player, [code("building/brick")])
        self.assertEqual(replies[-1], (world.NOTIFICATION, ["You need a Workbench nearby.", world.ALERT]))
        self.assertEqual(self.player.count(code("building/brick")), 10)
        world.craft(self.player, [code("building/workbench")])
        self.assertEqual((self.player.count(code("building/workbench")), self.player.count(code("base/earth"))), (1, 11))
        world.place(self.player, 1001, [self.x, self.ground - 1, 2, code("building/workbench"), 0])
        replies, _ = world.craft(self.player, [code("building/brick")])
        self.assertEqual(self.player.count(code("building/brick")), 14, "a brick recipe makes four")
        self.assertEqual((self.player.count(code("base/earth")), self.player.count(code("ground/earth"))), (10, 17))
        self.assertEqual(replies[0][1][0]["131"][0], 14)

    def test_crafting_without_the_ingredients_changes_nothing(self):
        self.assertEqual(world.craft(self.player, [code("tools/pistol")])[1], [])
        replies, _ = world.craft(self.player, [code("tools/pistol")])
        self.assertEqual(replies[-1], (world.NOTIFICATION, ["You lack the ingredients.", world.ALERT]))
        self.assertEqual((self.player.count(code("tools/pistol")), self.player.count(code("base/stone"))), (1, 3))
        self.assertEqual(world.craft(self.player, [code("ground/earth")]), ([], []), "no recipe")

    def test_a_crafted_item_stays_where_the_client_placed_it_before_asking(self):
        """The client places the new workbench on the hotbar (message 14) before it sends the recipe (19)."""
        workbench = code("building/workbench")
        replies, _ = world.move_item(self.player, [workbench, "h", 6])
        self.assertEqual(replies, [(world.INVENTORY, [{str(workbench): [0, "h", 6]}])])
        replies, _ = world.craft(self.player, [workbench])
        self.assertEqual(replies[0][1][0][str(workbench)], [1, "h", 6])
        self.assertEqual(world.move_item(self.player, [0, "h", 7]), ([], []), "code 0 is no item")
        self.assertEqual(world.move_item(self.player, [65000, "h", 7]), ([], []), "nor is an unknown code")

    def test_moving_an_item_into_a_taken_slot_swaps_the_two(self):
        replies, _ = world.move_item(self.player, [code("base/earth"), "h", 0])
        self.assertEqual(self.player.inventory[code("base/earth")], [12, "h", 0])
        self.assertEqual(self.player.inventory[code("tools/pickaxe")], [1, "i", 0])
        self.assertEqual(set(replies[0][1][0]), {"2", "100"})
        replies, _ = world.move_item(self.player, [code("base/earth"), "h", 10])
        self.assertEqual(self.player.inventory[code("base/earth")], [12, "h", 0], "past the hotbar's end")
        self.assertEqual(replies, [(world.INVENTORY, [{"2": [12, "h", 0]}])])

    def test_consuming_heals_up_to_the_maximum(self):
        self.player.health = 2.5
        replies, _ = world.use_item(self.player, [0, code("consumables/jerky"), 1, None])
        self.assertEqual(replies, [(world.INVENTORY, [{"110": [2, "h", 4]}]), (world.HEALTH, [3.5])])
        world.use_item(self.player, [0, code("consumables/jerky"), 1, None])
        world.use_item(self.player, [0, code("consumables/jerky"), 1, None])
        self.assertEqual((self.player.health, self.player.count(110)), (world.MAX_HEALTH, 0))
        self.assertEqual(world.use_item(self.player, [0, code("tools/pickaxe"), 1])[0], [], "holding is no use")

    def test_a_lever_follows_the_messages_of_each_use(self):
        """From off the client sends its switch and its change to on, from on only the change back."""
        lever = (self.zone.spawn[0] + 5, self.ground - 1)
        self.player.position = [lever[0] + 0.5, lever[1] + 0.5]
        use = [lever[0], lever[1], 2, None]
        self.assertEqual(world.use_block(self.player, 1001, use, now=10.0), ([], []), "the switch alone")
        _, everyone = world.use_block(self.player, 1001, use, now=10.0)
        self.assertEqual(everyone, [(world.BLOCK_CHANGE, [[lever[0], lever[1], 2, 1001, 150, LEVER_ON]])])
        _, everyone = world.use_block(self.player, 1001, use, now=12.0)
        self.assertEqual(everyone, [(world.BLOCK_CHANGE, [[lever[0], lever[1], 2, 1001, 150, 0]])])
        # A use whose second message never came is forgotten: the next use is whole again.
        world.use_block(self.player, 1001, use, now=20.0)
        self.assertEqual(world.use_block(self.player, 1001, use, now=25.0), ([], []))
        world.use_block(self.player, 1001, use, now=25.0)
        self.assertEqual(self.zone.layer(*lever, FRONT), (code("mechanical/lever"), LEVER_ON))

    def test_respawn_returns_to_the_spawn_with_full_health(self):
        self.player.health, self.player.breath, self.player.position = 0.0, 0.0, [3.0, 3.0]
        replies, _ = world.respawn(self.player)
        self.assertEqual(replies, [(world.PLAYER_POSITION, self.zone.spawn), (world.HEALTH, [world.MAX_HEALTH]),
                                   (world.STAT, [["breath", 1.0]])])


class HazardTest(unittest.TestCase):
    def setUp(self):
        self.zone = meadow()
        self.player = world.PlayerState(self.zone)
        lava = [(x, y) for x in range(self.zone.width) for y in range(self.zone.height)
                if self.zone.cell(x, y)[5] == code("liquid/lava")]
        self.lava = max(lava, key=lambda cell: cell[1])
        water = [(x, y) for x in range(self.zone.width) for y in range(self.zone.height)
                 if self.zone.cell(x, y)[5] == code("liquid/water")]
        self.pond_floor = max(water, key=lambda cell: cell[1])

    def stand(self, cell):
        """Feet on the bottom edge of the cell, so the body fills it and the cell above."""
        self.player.position = [cell[0] + 0.5, cell[1] + 1.0]

    def run_for(self, seconds, now=100.0):
        messages = []
        for tick in range(int(seconds / 0.25)):
            messages += world.hazards(self.player, 0.25, now + tick * 0.25)
        return messages

    def test_lava_burns_to_death_and_stops_at_zero(self):
        self.stand(self.lava)
        messages = self.run_for(world.MAX_HEALTH / world.LAVA_BURN + 1.0)
        healths = [values[0] for kind, values in messages if kind == world.HEALTH]
        self.assertEqual(healths, sorted(healths, reverse=True))
        self.assertEqual(healths[-1], 0.0)
        self.assertEqual(healths.count(0.0), 1, "a dead player burns no more")

    def test_deep_water_drowns_only_once_the_breath_runs_out(self):
        self.stand(self.pond_floor)
        held = 1.0 / world.BREATH_LOSS
        messages = self.run_for(held - 0.5)
        self.assertFalse([m for m in messages if m[0] == world.HEALTH], "breath is held first")
        self.assertLess(self.player.breath, 0.1)
        messages = self.run_for(world.MAX_HEALTH / world.DROWNING + 1.5)
        self.assertEqual(self.player.health, 0.0)
        self.assertIn((world.STAT, [["breath", 0.0]]), messages)

    def test_air_gives_the_breath_back_and_hurts_nobody(self):
        self.player.breath = 0.5
        messages = self.run_for(2.0)
        self.assertEqual(self.player.breath, 1.0)
        self.assertEqual((self.player.health, [m for m in messages if m[0] == world.HEALTH]), (world.MAX_HEALTH, []))
        self.assertEqual(self.run_for(1.0), [], "nothing changes, nothing is sent")

    def test_a_respawn_waits_out_a_position_sent_before_it(self):
        self.player.health = 0.0
        world.respawn(self.player, now=100.0)
        self.stand(self.lava)
        self.assertEqual(world.hazards(self.player, 0.25, 100.5), [])
        self.assertLess(world.hazards(self.player, 0.25, 100.0 + world.RESPAWN_GRACE)[0][1][0], world.MAX_HEALTH)

    def test_appearances_differ_by_name_and_name_fixture_items(self):
        looks = [world.appearance(name) for name in ("player", "Rowan", "Maple", "")]
        self.assertGreater(len({look["c*"] for look in looks}), 1)
        for look in looks:
            for key in ("h", "t", "b", "fw"):
                self.assertIsNotNone(world.definition(look[key]), key)
            self.assertRegex(look["c*"], "^[0-9a-f]{6}$")

    def test_malformed_payloads_change_nothing(self):
        cells = [list(cell) for cell in self.zone.cells]
        inventory = {k: list(v) for k, v in self.player.inventory.items()}
        bad = [None, [], ["a", 1, 2, 3, 4], [1.5, 2, 2, 3, 0], [True, 1, 2, 3, 0], [1 << 80, 1, 2, 3, 0],
               [-1, -1, 2, 3, 0], [1, 2, 99, 3, 0], [{}, [], None]]
        for payload in bad:
            for rule in (lambda p: world.mine(self.player, 1, p), lambda p: world.place(self.player, 1, p),
                         lambda p: world.use_block(self.player, 1, p), lambda p: world.use_item(self.player, p),
                         lambda p: world.move_item(self.player, p), lambda p: world.craft(self.player, p)):
                rule(payload)
            self.assertIsNone(world.moved(self.player, payload))
        self.assertEqual([list(cell) for cell in self.zone.cells], cells)
        self.assertEqual(self.player.inventory, inventory)
        self.assertIsNone(world.moved(self.player, [float("nan")] * 8))
        self.assertIsNone(world.moved(self.player, [1e9] * 8))

    def test_a_position_message_moves_the_player_in_blocks(self):
        world.moved(self.player, [6050, 2300, 0, 0, 1, 0, 0, -1])
        self.assertEqual(self.player.position, [60.5, 24.0])


if __name__ == "__main__":
    unittest.main()
