// A page written in C++: what a web page does with the component, here with
// the recording host instead of a web server. It sets the stage and a
// variable, hands over a template as text, generates the movie into the
// response and saves the response body.
//
//   page_in_code OUT.swf [TITLE-COLOUR]
#include <cstdio>
#include <string>

#include "host/http_context.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_in_code OUT.swf [COLOUR]\n");
        return 2;
    }
    std::u16string colour = u"#ff6600";
    if (argc > 2) colour = std::u16string(argv[2], argv[2] + std::char_traits<char>::length(argv[2]));

    Korvane::RecordingContext context;
    context.SetPage("localhost", "80", "/page", "");
    Korvane::HttpContextScope scope(&context);
    try {
        Korvane::Korvanix page;
        page.Width(240);
        page.Height(120);
        page.set_Var(u"bar.color", colour);
        page.Create(u"<mml>"
                    u"<Shape pos=\"20,20\"><FillColor color=\"{bar.color}\"/>"
                    u"<Rect pos=\"0,0\" size=\"{= media.width / 20 - 40 }, 80\"/></Shape>"
                    u"</mml>");
        page.GenerateFlash();
    } catch (const Korvane::Exception& failure) {
        std::fprintf(stderr, "page_in_code: %s\n", failure.what());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    const auto& body = context.response.body;
    bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    ok = std::fclose(out) == 0 && ok;
    std::printf("%s: %zu bytes, %s\n", argv[1], body.size(), context.response.contentType.c_str());
    return ok ? 0 : 1;
}
