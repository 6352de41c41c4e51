// labelmark for SFML 2.5: N sf::Text labels of 20 characters (DejaVu Sans, 16 px)
//   sfml-labelmark MODE N WARMUP_S MEASURE_S PNG
//   MODE: changing -> every label gets a new string every frame
//         static   -> the strings are set once
// Label i stands where kelvor's and LÖVE's label i stands; PNG is not used.
#include <SFML/Graphics.hpp>
#include <cstdio>
#include <string>
#include <vector>
extern "C" {
#include "bench_common.h"
}

static const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

static std::string label_text(int i, long frame) {
    char text[32];
    snprintf(text, sizeof text, "L%04d frame %08ld", i % 10000, frame % 100000000);
    return text;
}

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "changing";
    int n = argc > 2 ? atoi(argv[2]) : 500;
    double warmup = argc > 3 ? atof(argv[3]) : 2, measure = argc > 4 ? atof(argv[4]) : 10;
    if (mode != "changing" && mode != "static") { fprintf(stderr, "unknown mode\n"); return 2; }

    sf::RenderWindow window(sf::VideoMode(BM_W, BM_H), "labelmark-sfml", sf::Style::Titlebar | sf::Style::Close);
    sf::VideoMode desk = sf::VideoMode::getDesktopMode();
    window.setPosition(sf::Vector2i(((int)desk.width - BM_W) / 2, ((int)desk.height - BM_H) / 2));
    window.setVerticalSyncEnabled(false);
    window.setFramerateLimit(0);

    sf::Font font;
    if (!font.loadFromFile(kFont)) return 1;
    std::vector<sf::Text> texts(n);
    for (int i = 0; i < n; i++) {
        texts[i].setFont(font);
        texts[i].setCharacterSize(16);
        texts[i].setFillColor(sf::Color::White);
        texts[i].setPosition((float)((i * 37) % (BM_W - 200)), (float)((i * 23) % (BM_H - 24)));
        texts[i].setString(label_text(i, 0));
    }

    std::string variant = "text-" + mode;
    bm_clock clk;
    bm_clock_init(&clk, warmup, measure);
    long frame = 0;
    int rc = 0;
    while (window.isOpen()) {
        sf::Event e;
        while (window.pollEvent(e))
            if (e.type == sf::Event::Closed) window.close();
        ++frame;
        if (mode == "changing")
            for (int i = 0; i < n; i++) texts[i].setString(label_text(i, frame));
        window.clear(sf::Color(32, 32, 48));
        for (int i = 0; i < n; i++) window.draw(texts[i]);
        window.display();
        int r = bm_frame(&clk, "sfml", variant.c_str(), n, nullptr);
        if (r) { rc = r == 1 ? 0 : 3; break; }
    }
    window.close();
    return rc;
}
