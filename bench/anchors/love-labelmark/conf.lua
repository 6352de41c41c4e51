-- labelmark for LOVE 11.x: 1536x864, vsync off, unused modules off.
function love.conf(t)
  t.identity = "kelvor-labelmark"
  t.console = false
  t.window.title = "labelmark-love"
  t.window.width = 1536
  t.window.height = 864
  t.window.vsync = 0
  t.window.msaa = 0
  t.window.resizable = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
